-- The journey's trail: glittering dust left behind the point that flies
-- from place to place (dLocus), drifting down and fading. Emits while
-- gActive is 1.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(240)
SetTexture("images/spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRadius(4))
pVelocity:Init(fRange(Vec2(-12, -6), Vec2(12, 22)))
pScale:Init(fRange(0.3, 0.9))
pColor:Init(Color(1, 0.78, 0.4, 1))
pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Color(1, 0.7, 0.35, 1), fFade(pAge, 1, 900, 0)))
Anim(fExpire(fLess(900, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(120, seconds * 1000)) end
end
