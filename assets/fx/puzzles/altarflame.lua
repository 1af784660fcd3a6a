-- The fire altar's finale: embers and tongues of flame burst from the fire
-- bowl and rise into the dark for as long as gActive is 1.
pVelocity = Allocate(2)
pAge = Allocate(1)
pLife = Allocate(1)
SetNumParticles(260)
SetTexture("images/puzzles/fx/mote.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(fRange(Vec2(452, 300), Vec2(572, 330)))
pVelocity:Init(fRange(Vec2(-70, -280), Vec2(70, -120)))
pLife:Init(fRange(900, 1800))
pScale:Init(fRange(0.5, 1.4))
pColor:Init(Color(1, 0.7, 0.3, 1))
pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, 40)))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Color(1, 0.62, 0.25, 1), fFade(pAge, 0, 150, 1, 900, 0)))
Anim(fExpire(fLess(pLife, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(140, seconds * 1000)) end
end
