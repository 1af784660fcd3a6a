-- The wind that flies from the pillar to a cloud: pale wisps left behind
-- it that drift apart and fade. Emits while gActive is 1, at dLocus.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(200)
SetTexture("images/puzzles/fx/wisp.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRadius(5))
pVelocity:Init(fRange(Vec2(-24, -24), Vec2(24, 24)))
pScale:Init(fRange(0.4, 1.1))
pColor:Init(Color(0.7, 0.88, 1, 0.45))
pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Color(0.7, 0.88, 1, 1), fFade(pAge, 0.45, 800, 0)))
Anim(fExpire(fLess(800, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(90, seconds * 1000)) end
end
