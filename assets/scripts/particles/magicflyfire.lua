-- The fire trail: what a flying fire stone or fire magic leaves behind it
-- (its head at dLocus), glints of its colour that scatter and fade from
-- bright to deep. Emits while gActive is 1.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(300)
SetTexture("images/spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRadius(5))
pVelocity:Init(f2dRadius(36))
pScale:Init(fRange(0.4, 1.1))
pColor:Init(Color(1, 0.85, 0.45, 1))
pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(fFade(pAge, Color(1, 0.85, 0.45, 1), 550, Color(0.9, 0.25, 0.08, 1)), fFade(pAge, 1, 550, 0)))
Anim(fExpire(fLess(550, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(200, seconds * 1000)) end
end
